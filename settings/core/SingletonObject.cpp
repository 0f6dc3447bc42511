/*
 * Keeps one process-wide registry with at most one instance per exact class, held in a vector
 * sorted by demangled class name without regard to case and searched by binary search. Create and
 * GetInstance reach NewInstance under a recursive lock, which returns the registered object or
 * builds, initialises and inserts a new one. Release runs OnDestroy and then FreeInstance, which
 * counts down or disposes according to the free action. Once FreeSingletons has switched on
 * shutdown mode, every later release disposes at once, whatever the counter.
 */
#include "settings/core/SingletonObject.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

// Guards lookup-or-create. Recursive: an InitSingleton may create another singleton.
std::recursive_mutex& singletonLock()
{
    // Allocated and never deleted, so the lock stays usable while static objects are destroyed at
    // process end.
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return *lock;
}

} // namespace

TSingletonObjectList& SingletonObjectList()
{
    // Never destroyed: instances still registered at process end are not released.
    static TSingletonObjectList* list = new TSingletonObjectList;
    return *list;
}

// --- TSingletonObject ------------------------------------------------------------------------

QString TSingletonObject::DemangledName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    // A nonzero status or a null result falls back to the raw name that type_info reports.
    return status == 0 && name ? QString::fromLatin1(name.get()) : QString::fromLatin1(type.name());
}

TSingletonObject* TSingletonObject::NewInstance(const std::type_info& type, const TFactory& factory,
                                                TFreeAction defaultFreeAction)
{
    std::lock_guard<std::recursive_mutex> guard(singletonLock());
    TSingletonObjectList& list = SingletonObjectList();
    const QString name = DemangledName(type);
    bool found = false;
    const int index = list.Find(name, found);
    if (found) {
        const auto& entry = list.FEntries[size_t(index)];
        // Names match without regard to case, so another type whose name differs only in case
        // lands on this entry and is refused.
        if (entry.Type != std::type_index(type))
            throw std::logic_error("Two singleton classes share the name " + name.toStdString()
                                   + " (names compare without regard to case)");
        return entry.Object;
    }
    // Should InitSingleton throw, the catch below deletes the object and nothing is registered.
    TSingletonObject* object = factory();
    try {
        object->FClassName = name;
        object->InitSingleton();
        object->FFreeAction = defaultFreeAction;
        // InitSingleton may have created other singletons: search the position again.
        const int at = list.Find(name, found);
        // Inserting at the position Find returns keeps the vector sorted for the binary search.
        list.FEntries.insert(list.FEntries.begin() + at, {name, std::type_index(type), object});
    } catch (...) {
        delete object;
        throw;
    }
    return object;
}

TSingletonObject* TSingletonObject::FindInstance(const std::type_info& type)
{
    std::lock_guard<std::recursive_mutex> guard(singletonLock());
    const TSingletonObjectList& list = SingletonObjectList();
    bool found = false;
    const int index = list.Find(DemangledName(type), found);
    // A case-only name match that belongs to another type counts as no instance.
    if (!found || list.FEntries[size_t(index)].Type != std::type_index(type))
        return nullptr;
    return list.FEntries[size_t(index)].Object;
}

void TSingletonObject::Release()
{
    OnDestroy();
    FreeInstance();
}

void TSingletonObject::Dispose(int index)
{
    DoneSingleton();
    TSingletonObjectList& list = SingletonObjectList();
    // The entry is removed only while it still points at this object; an index of -1 (not
    // registered) just runs DoneSingleton and deletes.
    if (index >= 0 && index < list.Count() && list.FEntries[size_t(index)].Object == this)
        list.Delete(index);
    delete this;
}

void TSingletonObject::FreeInstance()
{
    TSingletonObjectList& list = SingletonObjectList();
    const int index = list.IndexOf(FClassName);
    // Shutdown mode: disposes at once and skips the counter and the free action.
    if (list.FreeingSingletons()) {
        Dispose(index);
        return;
    }
    TSingletonObject* registered = index >= 0 ? list.FEntries[size_t(index)].Object : nullptr;
    // Counts down the registered entry, which is then the same object as this one.
    if (registered)
        --registered->FCounter;
    switch (FFreeAction) {
    case faCounter:
        // Example: two Create calls give a counter of 2; the first release leaves 1 and the object
        // lives, the second leaves 0 and disposes it.
        if (registered && registered->FCounter <= 0)
            Dispose(index);
        break;
    case faFree:
        Dispose(index);
        break;
    case faNone:
        break;
    }
}

// --- TSingletonObjectList --------------------------------------------------------------------

int TSingletonObjectList::Find(const QString& className, bool& found) const
{
    int low = 0;
    int high = int(FEntries.size()) - 1;
    found = false;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const int cmp = QString::compare(FEntries[size_t(mid)].Name, className, Qt::CaseInsensitive);
        if (cmp < 0) {
            low = mid + 1;
        } else if (cmp > 0) {
            high = mid - 1;
        } else {
            found = true;
            return mid;
        }
    }
    // When not found, low is the insertion point: with entries "A" and "C", searching "B" ends
    // with low 1.
    return low;
}

int TSingletonObjectList::Count() const
{
    return int(FEntries.size());
}

QString TSingletonObjectList::Name(int index) const
{
    return index >= 0 && index < Count() ? FEntries[size_t(index)].Name : QString();
}

TSingletonObject* TSingletonObjectList::Object(int index) const
{
    return index >= 0 && index < Count() ? FEntries[size_t(index)].Object : nullptr;
}

int TSingletonObjectList::IndexOf(const QString& className) const
{
    bool found = false;
    const int index = Find(className, found);
    return found ? index : -1;
}

void TSingletonObjectList::Delete(int index)
{
    FEntries.erase(FEntries.begin() + index);
}

void TSingletonObjectList::FreeSingleton(int index)
{
    if (index < 0 || index >= Count())
        return;
    // Restores the previous mode so freeing one entry does not leave shutdown mode switched on.
    const bool wasFreeing = FFreeingSingletons;
    FFreeingSingletons = true;
    try {
        if (TSingletonObject* object = FEntries[size_t(index)].Object)
            object->Release();
    } catch (...) {
        // A failing destructor body must not stop the registry; the entry may remain.
    }
    FFreeingSingletons = wasFreeing;
}

void TSingletonObjectList::FreeSingletons()
{
    FFreeingSingletons = true;
    // Walks from the end so removals do not shift entries still to visit; the check skips indexes
    // left past the end when one release removes further entries.
    for (int i = Count() - 1; i >= 0; --i) {
        if (i < Count())
            FreeSingleton(i);
    }
}
