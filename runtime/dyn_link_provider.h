// The application's loaded libraries by name. Create loads one; a library
// that cannot be loaded is traced (marker 3, level 1) and gives null. Like
// every object provider it is filled by its owner, which guards it.
#pragma once

#include <string>

#include "foundation/dynlink.h"
#include "foundation/factory.h"

namespace dez::application {

class CDynLinkProvider : public CObjectProvider<std::string, CDynLink> {
public:
    CDynLink* Create(const std::string& name) override;
};

} // namespace dez::application
