#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

// What a release does to a singleton.
enum TFreeAction : std::uint8_t {
    faCounter = 0, // dies when its Counter has dropped to 0 or below
    faFree = 1,    // dies on every release
    faNone = 2,    // never dies on release; only the registry (FreeSingleton(s), ReleaseInstance) ends it
};

class TSingletonObjectList;

// Base class of objects that exist at most once per exact class.
//
//   TMyObject* obj = TSingletonObject::Create<TMyObject>(); // the one instance, Counter + 1
//   ...
//   obj->Release();                                        // destructor body, then the free action
//
// Create<T>() returns the live instance of exactly T, allocating it (and running InitSingleton)
// when there is none; it runs the constructor body OnCreate() every time (Counter + 1). A class
// derived from a singleton class has its own instance. Release() runs the destructor body
// OnDestroy() every time and then decides by FreeAction whether the object really dies; when it
// dies, DoneSingleton() runs and the object is deleted and unregistered.
//
// A derived class:
//  - declares `friend class TSingletonObject;` when its constructor is not public (only the
//    registry may construct it, and never with arguments);
//  - may hide the static DefaultFreeAction() and CanChangeFreeAction() (looked up on the class
//    given to Create<T>/GetInstance<T>), and override InitSingleton, DoneSingleton, OnCreate
//    (call the base: it counts) and OnDestroy;
//  - never deletes an instance itself and never constructs one directly.
class TSingletonObject
{
public:
    TSingletonObject(const TSingletonObject&) = delete;
    TSingletonObject& operator=(const TSingletonObject&) = delete;

    TFreeAction FreeAction() const { return FFreeAction; }
    int Counter() const { return FCounter; }
    // The registry name of this object's class.
    QString ClassName() const { return FClassName; }

    // Gives the object back: OnDestroy() runs, then the free action decides. An exception from
    // OnDestroy() reaches the caller and the object is neither counted down nor freed.
    void Release();

    // --- Class-level operations ----------------------------------------------------------
    template <class T>
    static T* Create();

    // The instance of T; creates it when there is none (Counter 1) and then sets its free action
    // to freeAction if T::CanChangeFreeAction(). An existing instance is returned untouched.
    template <class T>
    static T* GetInstance(TFreeAction freeAction);

    template <class T>
    static bool HasInstance();

    // Destroys T's instance unconditionally, if there is one.
    template <class T>
    static void ReleaseInstance();

    static TFreeAction DefaultFreeAction() { return faCounter; }
    static bool CanChangeFreeAction() { return true; }

    // The registry name of a class: its C++ name.
    template <class T>
    static QString ClassNameOf()
    {
        return DemangledName(typeid(T));
    }

protected:
    TSingletonObject() = default;
    virtual ~TSingletonObject() = default;

    // Runs once on a freshly allocated object, before the first OnCreate().
    virtual void InitSingleton() {}
    // Runs once, just before the object is deleted.
    virtual void DoneSingleton() {}
    // Constructor body: runs on every Create<T>(), also on an existing instance.
    virtual void OnCreate() { ++FCounter; }
    // Destructor body: runs on every Release().
    virtual void OnDestroy() {}

private:
    friend class TSingletonObjectList;

    using TFactory = std::function<TSingletonObject*()>;
    static TSingletonObject* NewInstance(const std::type_info& type, const TFactory& factory,
                                         TFreeAction defaultFreeAction);
    static TSingletonObject* FindInstance(const std::type_info& type);
    static QString DemangledName(const std::type_info& type);
    void FreeInstance();
    void Dispose(int index); // DoneSingleton, delete, remove registry entry index (if >= 0)

    TFreeAction FFreeAction = faCounter;
    int FCounter = 0;
    QString FClassName;
};

// The process-wide registry: class name -> live instance, sorted by name without regard to case.
class TSingletonObjectList
{
public:
    int Count() const;
    QString Name(int index) const;
    TSingletonObject* Object(int index) const;

    // Index of the class's entry, or -1.
    int IndexOf(const QString& className) const;
    template <class T>
    int GetInstanceIndex() const
    {
        return IndexOf(TSingletonObject::ClassNameOf<T>());
    }

    // Destroys the instance of entry index (destructor body included) whatever its free action
    // and counter; an index outside 0 .. Count() - 1 does nothing; errors are swallowed.
    void FreeSingleton(int index);
    // Destroys every instance and switches to shutdown mode: from then on every release of any
    // singleton destroys it.
    void FreeSingletons();

    bool FreeingSingletons() const { return FFreeingSingletons; }
    // Tests only: leaves shutdown mode again.
    void SetFreeingSingletons(bool value) { FFreeingSingletons = value; }

private:
    friend class TSingletonObject;
    struct TEntry
    {
        QString Name;
        std::type_index Type;
        TSingletonObject* Object;
    };
    int Find(const QString& className, bool& found) const; // binary search
    void Delete(int index);

    std::vector<TEntry> FEntries;
    bool FFreeingSingletons = false;
};

// The one registry of the process.
TSingletonObjectList& SingletonObjectList();

// --- Templates -------------------------------------------------------------------------------

template <class T>
T* TSingletonObject::Create()
{
    static_assert(std::is_base_of_v<TSingletonObject, T>, "T must derive from TSingletonObject");
    TSingletonObject* object = NewInstance(
        typeid(T), []() -> TSingletonObject* { return new T(); }, T::DefaultFreeAction());
    object->OnCreate();
    return static_cast<T*>(object);
}

template <class T>
T* TSingletonObject::GetInstance(TFreeAction freeAction)
{
    if (TSingletonObject* existing = FindInstance(typeid(T)))
        return static_cast<T*>(existing);
    T* object = Create<T>();
    if (T::CanChangeFreeAction())
        object->FFreeAction = freeAction;
    return object;
}

template <class T>
bool TSingletonObject::HasInstance()
{
    return FindInstance(typeid(T)) != nullptr;
}

template <class T>
void TSingletonObject::ReleaseInstance()
{
    TSingletonObjectList& list = SingletonObjectList();
    list.FreeSingleton(list.GetInstanceIndex<T>());
}
