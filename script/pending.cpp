// Calls and function declarations come with the function compiler.
#include "foundation/core/exception.h"
#include "foundation/string_edit.h"
#include "script/function.h"
#include "script/program.h"

namespace dez::script {

// Every declaration fails: the result of SetError with code 1 is returned, and nothing is added to
// the block.
bool CProgram::DeclareFunction(const std::string&, const std::string&, const std::string&, CBlock&, CError& error,
                               uint32_t) {
    return error.SetError("Function declarations are not available", 1);
}

// Every call throws CException with code 1, naming the function in double quotes; no result list
// is ever returned.
TPropertyListPtr CProgram::CompileFunctionCall(const std::string& name, const std::string&, CBlock&, CError&) {
    throw CException("Function " + Quote(name, '"', false) + " has been not found", 1);
}

// No wrapper is made, so callers always get null.
CProgram::CMethodCallWrapperFunc* CProgram::CreateMethodCallWrapper(CBlock&, const std::string&, const std::string&,
                                                                     const std::string&, CErrorArg) {
    return nullptr;
}

} // namespace dez::script
