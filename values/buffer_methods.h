// The method of "buffer" values: appending the bytes of a file to the
// object's buffer. A stateless method object shared by the "buffer" class
// description. The file is opened first; the object's guard is then held
// while the bytes are appended. Failures (false, error set): the file's
// own error when it cannot be opened; "<name>: Invalid object type
// \"<type>\", must be \"buffer\"" (1) when the value holds no buffer;
// "Cannot read data from \"<file>\"" (1) when no byte was read.
#pragma once

#include "values/branch_methods.h"

namespace dez::dynclass {

class CBufferMethodLoadFromFile : public CContainerMethodLoadFromFile {
public:
    bool Execute(SPropertyList& object, SPropertyList& in, SPropertyList& out, CError& error) override;
};

} // namespace dez::dynclass
