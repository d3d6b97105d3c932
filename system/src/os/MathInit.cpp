/*
 * Hands the configuration's math settings to the trigonometry and BSP code, and lets scripts
 * replace the BSP ones later.
 */
#include "os/MathInit.h"
#include "math/BSP.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "os/System.h"

namespace {
// Node 0 is the function's own name, so the values start at 1, in the order in which GeoInit reads
// them.
DataNode DataSetBSPParams(DataArray *a) {
    float posTol = a->Float(1);
    float dirTol = a->Float(2);
    int maxDepth = a->Int(3);
    int maxCandidates = a->Int(4);
    float checkScale = a->Float(5);
    SetBSPParams(posTol, dirTol, maxDepth, maxCandidates, checkScale);
    return DataNode(0);
}
}

void TrigTableInit() {
    DataArray *math = SystemConfig(Symbol("math"));
    if (!math) return;
    DataArray *size = math->FindArray(Symbol("sin_table_size"), true);
    // The size may be left out of the configuration, in which case no table is built here;
    // GeoInit's five keys are required.
    if (!size) return;
    TrigTableInitSize(size->Int(1));
}

void GeoInit() {
    DataArray *math = SystemConfig(Symbol("math"));
    // Read in order, so a missing key is reported in that order.
    float posTol = math->FindArray("bsp_pos_tol")->Float(1);
    float dirTol = math->FindArray("bsp_dir_tol")->Float(1);
    int maxDepth = math->FindArray("bsp_max_depth")->Int(1);
    int maxCandidates = math->FindArray("bsp_max_candidates")->Int(1);
    float checkScale = math->FindArray("bsp_check_scale")->Float(1);
    SetBSPParams(posTol, dirTol, maxDepth, maxCandidates, checkScale);
    DataRegisterFunc(Symbol("set_bsp_params"), DataSetBSPParams);
}
