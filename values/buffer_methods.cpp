/*
 * Reads a whole file into the object's buffer. The file is opened without holding any guard, and
 * the guard is held only while the value's type is checked and the bytes are read.
 */
#include "values/buffer_methods.h"

#include "foundation/file.h"
#include "foundation/string_format.h"
#include "values/composite_containers.h"
#include "values/method_support.h"

namespace dez::dynclass {

bool CBufferMethodLoadFromFile::Execute(SPropertyList& object, SPropertyList& in, SPropertyList&, CError& error) {
    const std::string name = detail::ArgText(in, "Name");
    CFILE file(name, "rb");
    if (file.IsError())
        return error.SetErrorFrom(file);
    CPropertyListGuard guard(&object);
    // The object's value container must be a buffer container; any other type fails with code 1.
    auto* buffer = dynamic_cast<CBufferDataContainer*>(object.GetDataContainer()->GetValueContainer());
    if (!buffer)
        return error.SetError(Format("%s: Invalid object type \"%s\", must be \"%s\"", object.GetName().c_str(),
                                     object.GetDataContainer()->GetTypeName(), "buffer"),
                              1);
    // Reading zero bytes is a failure, even when the file opened without error.
    if (file.ReadAll(buffer->GetBuffer()) == 0)
        return error.SetError(Format("Cannot read data from \"%s\"", name.c_str()), 1);
    return true;
}

} // namespace dez::dynclass
