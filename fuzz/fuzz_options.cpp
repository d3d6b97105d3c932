// Takes any bytes as a command line (arguments between zero bytes) and reads it as the system
// does: the options it asks for, its registered flags, the scripts' option functions and the
// report of what is left.
#include "FuzzSupport.h"
#include "obj/DataFile.h"
#include "os/System.h"
#include "utl/Option.h"
#include <string>
#include <vector>

namespace {

const char *const kStrOptions[] = {"define", "config", "file_order", "log", "host_config"};
const char *const kBoolOptions[] = {"cd", "no_try", "no_modal", "use_dtb", "cached_mode", "allow_exec"};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (fuzz::Init(true), DataRegisterFunc("option_bool", DataOptionBool),
                         DataRegisterFunc("option_str", DataOptionStr), DataRegisterFunc("option_sym", DataOptionSym),
                         true);
    (void)sInit;
    std::string text = fuzz::Text(data, size);
    std::vector<std::string> args = {"prog"};
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\0', at);
        if (end == std::string::npos) end = text.size();
        args.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    gSystemArgs.clear();
    for (const std::string &a : args) gSystemArgs.push_back(a.c_str());
    fuzz::Run([&] {
        for (const char *name : kStrOptions) OptionStr(name, nullptr);
        for (const char *name : kBoolOptions) OptionBool(name, false);
        OptionInt("frames", 0);
        DataArray *script = DataReadString("{option_bool x} {option_str y $fuzz_y} {option_sym z $fuzz_z}");
        if (script) {
            script->RunCommands(0);
            script->Release();
        }
        bool a = false, b = false;
        OptionProcessor options;
        options.AddBool("a", a, true);
        options.AddBool("b", b, false);
        options.Process();
    });
    gSystemArgs.clear();
    return 0;
}
