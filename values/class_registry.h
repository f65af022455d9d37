// The application's class registry (class name -> description, one
// recursive lock held for every lookup and for the whole of making a new
// description) and its business-object creator registry (class name ->
// creator, its own lock). Both are made by the application's constructor
// before the data types are registered and are tied to the application's
// lifetime by a token in its creator map. The data-type registry's lock
// may be held when the class registry's is taken, never the reverse.
// Without an application, or for one that made no registries, the
// accessors throw CException (code 1).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "foundation/string_compare.h"
#include "runtime/sync/critical.h"
#include "runtime/sync/lock.h"
#include "values/business_object.h"
#include "values/class_desc.h"

namespace dez::application {
class CApplication;
}

namespace dez::dynclass {

using TClassRegistry = CCriticalObject<std::map<std::string, std::shared_ptr<CClassDesc>, CStrCmp>, CLockObject>;
using TBOCreatorRegistry = CCriticalObject<std::map<std::string, TBOCreatorPtr, CStrCmp>, CLockObject>;

std::shared_ptr<TClassRegistry> GetClassRegistry();
std::shared_ptr<TBOCreatorRegistry> GetBOCreatorRegistry();
// The description registered under the name, made when absent, shared.
std::shared_ptr<CClassDesc> GetOrCreateClassShared(const std::string& name);
// Removes the description registered under the name (a script drops the
// classes it declared when it is compiled anew); objects of the class keep
// their description alive. False when none was registered.
bool UnregisterClass(const std::string& name);

// Run by the application's constructor ahead of the data types.
void CreateClassRegistries(application::CApplication& app);

} // namespace dez::dynclass
