#include "services/TavrelMessages.h"

#include "core/Translation.h"

namespace vg {

std::string TavrelMessages::Popup::GetHead() const { return Translation::Str(head); }
std::string TavrelMessages::Popup::GetBody() const { return Translation::Str(body); }

}  // namespace vg
