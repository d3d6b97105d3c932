#include "obj/ObjRefList.h"
#include <gtest/gtest.h>
#include <list>
#include <string>
#include <vector>

namespace {

class NamedRef : public ObjRef {
public:
    explicit NamedRef(char name) : mName(name) {}
    virtual Orv::Object *RefOwner() { return nullptr; }
    virtual void Replace(Orv::Object *, Orv::Object *) {}
    char mName;
};

// The list newest first as names, walked with its iterators and checked against size and front.
std::string Names(const ObjRefList &l) {
    std::string out;
    for (ObjRef *r : l) out += static_cast<NamedRef *>(r)->mName;
    EXPECT_EQ(out.size(), l.size());
    EXPECT_EQ(l.empty(), out.empty());
    if (!l.empty()) {
        EXPECT_EQ(static_cast<NamedRef *>(l.front())->mName, out[0]);
    }
    return out;
}

std::string Names(const std::list<ObjRef *> &l) {
    std::string out;
    for (ObjRef *r : l) out += static_cast<NamedRef *>(r)->mName;
    return out;
}

// Steps: "+x" registers x, "-x" lets go of x's newest registration, "<" takes the newest off,
// "0" clears. Each list must read as a plain linked list doing the same, after every step: the
// first entry lives in the list itself, so these cross between it and a block both ways.
struct Case {
    const char *what;
    std::vector<std::string> steps;
};

TEST(ObjRefListTest, ReadsAsAListNewestFirstThroughEveryStep) {
    const Case cases[] = {
        {"one registration in place", {"+a", "-a", "+b", "<"}},
        {"growing past the first into a block and back to one", {"+a", "+b", "+c", "+d", "+e", "+f", "-a", "-f", "-c"}},
        {"a referrer registered twice lets go of its newest", {"+a", "+b", "+a", "+c", "-a", "-a", "-a"}},
        {"letting go of one never registered changes nothing", {"+a", "-z", "+b", "-z"}},
        {"the newest taken off one by one from a block", {"+a", "+b", "+c", "+d", "+e", "<", "<", "<", "+f", "<", "<", "<"}},
        {"cleared from a block, then used in place again", {"+a", "+b", "+c", "+d", "+e", "+f", "+g", "+h", "+i", "0", "+j", "+k"}},
        {"from the middle of a large list", {"+a", "+b", "+c", "+d", "+e", "+f", "+g", "+h", "+i", "-e", "-b", "-h", "+e"}},
    };
    std::vector<NamedRef> refs;
    for (char c = 'a'; c <= 'z'; c++) refs.emplace_back(c);
    for (const Case &c : cases) {
        ObjRefList list;
        std::list<ObjRef *> model;
        for (const std::string &step : c.steps) {
            ObjRef *ref = step.size() > 1 ? &refs[step[1] - 'a'] : nullptr;
            switch (step[0]) {
            case '+':
                list.push_front(ref);
                model.push_front(ref);
                break;
            case '-': {
                bool had = false;
                for (auto it = model.begin(); it != model.end(); ++it) {
                    if (*it == ref) {
                        model.erase(it);
                        had = true;
                        break;
                    }
                }
                EXPECT_EQ(list.remove(ref), had) << c.what << ", at " << step;
                break;
            }
            case '<':
                list.pop_front();
                model.pop_front();
                break;
            case '0':
                list.clear();
                model.clear();
                break;
            }
            ASSERT_EQ(Names(list), Names(model)) << c.what << ", after " << step;
        }
    }
}

}
