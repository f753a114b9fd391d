// A server message file's content: its payload read into messages and actions (not run), its
// version texts and colours.
#include "FuzzSupport.h"
#include "services/TavrelMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vg::TavrelMessages;
    auto doc = TavrelMessages::Json::parse(fuzz::Text(data, size), nullptr, false);
    if (doc.is_discarded()) return 0;
    if (doc.is_object()) {
        if (auto it = doc.find("payload"); it != doc.end()) TavrelMessages::Message::ParseArray(*it);
        for (const char* key : {"minimum-version", "maximum-version"})
            if (auto it = doc.find(key); it != doc.end() && it->is_string()) TavrelMessages::ParseVersion(it->get<std::string>());
        for (const auto& [key, value] : doc.items())
            if (value.is_string()) TavrelMessages::GetColorFromHex(value.get<std::string>());
    }
    TavrelMessages::Message::ParseArray(doc);
    TavrelMessages::GetHashFromText(fuzz::Text(data, size));
    return 0;
}
