// The player's preferences file.
#include "FuzzSupport.h"
#include "engine/prefs/Prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz::WriteInput("prefs-fuzz.json", data, size);
    engine::Prefs::Init(path);
    // The same key is read as three types, so a stored value meets readers that do not match it
    // before Save writes the file back.
    engine::Prefs::GetInt("a");
    engine::Prefs::GetFloat("a");
    engine::Prefs::GetString("a");
    engine::Prefs::SetInt("b", 1);
    engine::Prefs::Save();
    return 0;
}
