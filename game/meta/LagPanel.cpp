/*
 * Measures how late a player's strums come after the beats, in two passes: it pairs each beat with
 * the lone strum near it, then drops pairs too far from the first mean and averages the rest.
 * Handle routes the script's request to OnCalculateLag, which works in seconds and answers in
 * milliseconds.
 */
#include "game/meta/LagPanel.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "utl/MakeString.h"
#include <cmath>
#include <vector>

namespace {

const int kTooFew = -500;

std::vector<float> Times(const DataArray *msg, int node) {
    std::vector<float> t;
    DataArray *a = msg->Array(node);
    for (int i = 0; i < a->Size(); i++) t.push_back(a->Float(i));
    return t;
}

} // namespace

DataNode LagPanel::OnCalculateLag(const DataArray *msg) {
    float window = msg->Float(2) / 1000.0f;
    int minHits = msg->Int(3);
    std::vector<float> hits = Times(msg, 4), refs = Times(msg, 5);
    TheDebug << MakeString("%d hits\n", (int)hits.size());

    // A beat with more than one strum within half a second cannot say which one was meant.
    std::vector<float> lags;
    for (float r : refs) {
        int matches = 0;
        for (float h : hits) {
            // The bound is exclusive. With a beat at 2.0, strums at 2.1 and 2.3 add 0.1 and 0.3,
            // matches reaches 2, and both are taken off again below.
            if (std::fabs(h - r) < 0.5f) {
                lags.push_back(h - r);
                matches++;
            }
        }
        if (matches >= 2) lags.resize(lags.size() - matches);
    }
    TheDebug << MakeString("%d second-filtered hits\n", (int)lags.size());
    // Nothing left is too few even for a minimum of 0: there is no mean to answer.
    if ((int)lags.size() < minHits || lags.empty()) return DataNode(kTooFew);

    float sum = 0;
    for (float l : lags) sum += l;
    float mean = sum / lags.size();
    TheDebug << MakeString("initial avg %f\n", mean * 1000.0f);

    std::vector<float> kept;
    // With lags 0.10, 0.12, 0.14 and 0.40 the mean is 0.19; a window of 0.1 drops 0.40 and the
    // answer becomes 120 ms.
    for (float l : lags)
        if (!(std::fabs(l - mean) > window)) kept.push_back(l);
    TheDebug << MakeString("%d avg-filtered hits\n", (int)kept.size());
    if ((int)kept.size() < minHits || kept.empty()) return DataNode(kTooFew);

    sum = 0;
    for (float l : kept) sum += l;
    float avg = sum / kept.size() * 1000.0f;
    TheDebug << MakeString("avg %f\n", avg);
    return DataNode(avg);
}

DataNode LagPanel::Handle(DataArray *msg, bool warn) {
    static Symbol calculate_lag("calculate_lag");
    if (msg->Sym(1) == calculate_lag) return OnCalculateLag(msg);
    // The base gets false so that an unknown message is reported once, here.
    DataNode r = UIPanel::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", msg->Sym(1).Str());
    return r;
}
