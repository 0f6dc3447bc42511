/*
 * Tests the per-class shared instance that TSingletonObject hands out, checking how releases, free
 * actions, the name registry, shutdown mode and concurrent creation behave. TCounted counts its
 * life-cycle calls in a static log that it shares with TDerivedCounted. TFixedNone pins its free
 * action to faNone and can make OnDestroy throw. The fixture's Reset releases all three classes
 * and clears their static state before and after each test, so every count starts from zero.
 */
#include "settings/core/SingletonObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

struct TLifeLog
{
    int Inits = 0;
    int Dones = 0;
    int Destroys = 0; // destructor bodies (one per release)
};

class TCounted : public TSingletonObject
{
public:
    // Static and inherited, so the derived class's initialisation lands in the same log; that is
    // why DerivedClassHasItsOwnInstance expects two Inits.
    static inline TLifeLog Log;
    // A nonzero delay keeps the first InitSingleton busy, which widens the window in which other
    // threads could race into creating a second instance.
    static inline int InitDelayMs = 0;
    int Payload = 0;

protected:
    // The constructor is protected, so instances come only from TSingletonObject's factories; the
    // friend declaration lets those factories call it.
    friend class TSingletonObject;
    TCounted() = default;
    void InitSingleton() override
    {
        ++Log.Inits;
        if (InitDelayMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(InitDelayMs));
        // 42 shows that InitSingleton ran; the faNone case checks that the value is still there
        // after the counter drops below zero.
        Payload = 42;
    }
    void DoneSingleton() override { ++Log.Dones; }
    void OnDestroy() override { ++Log.Destroys; }
};

class TDerivedCounted : public TCounted
{
protected:
    friend class TSingletonObject;
    TDerivedCounted() = default;
};

class TFixedNone : public TSingletonObject
{
public:
    // Together with CanChangeFreeAction returning false, this makes GetInstance(faFree) still give
    // an object whose FreeAction is faNone.
    static TFreeAction DefaultFreeAction() { return faNone; }
    static bool CanChangeFreeAction() { return false; }
    static inline bool FailOnDestroy = false;
    static inline int Destroys = 0;

protected:
    friend class TSingletonObject;
    TFixedNone() = default;
    void OnDestroy() override
    {
        ++Destroys;
        // Lets a test check what happens when the destructor body fails: through a plain Release
        // and through the registry.
        if (FailOnDestroy)
            throw std::runtime_error("cannot save");
    }
};

class SingletonObjectTest : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // FailOnDestroy is cleared first so that the TFixedNone release can finish. The counters are
    // zeroed only after the leftover instances are released, so their OnDestroy and DoneSingleton
    // calls do not leak into the next test.
    static void Reset()
    {
        TFixedNone::FailOnDestroy = false;
        TSingletonObject::ReleaseInstance<TDerivedCounted>();
        TSingletonObject::ReleaseInstance<TCounted>();
        TSingletonObject::ReleaseInstance<TFixedNone>();
        TCounted::Log = {};
        TCounted::InitDelayMs = 0;
        TFixedNone::Destroys = 0;
    }
};

} // namespace

TEST_F(SingletonObjectTest, ReleaseFollowsTheFreeAction)
{
    // Two users, then releases one by one: is the object still alive, with which counter?
    struct Case
    {
        TFreeAction action;
        bool aliveAfterFirst;
        bool aliveAfterSecond;
    };
    // With two users: faCounter drops the count from 2 to 1 and then frees the object at 0; faFree
    // frees it on the first release; faNone keeps it through both releases.
    const Case cases[] = {{faCounter, true, false}, {faFree, false, false}, {faNone, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.action));
        Reset();
        TCounted* first = TSingletonObject::GetInstance<TCounted>(c.action);
        EXPECT_EQ(first->Counter(), 1);
        EXPECT_EQ(first->FreeAction(), c.action);
        // Create with no action joins the live instance: the same pointer, Counter goes from 1 to
        // 2, and InitSingleton does not run again.
        TCounted* second = TSingletonObject::Create<TCounted>();
        ASSERT_EQ(second, first);
        EXPECT_EQ(first->Counter(), 2);
        EXPECT_EQ(TCounted::Log.Inits, 1);

        second->Release();
        EXPECT_EQ(TSingletonObject::HasInstance<TCounted>(), c.aliveAfterFirst);
        // OnDestroy runs on every release, so this is 1 even when the object survives.
        EXPECT_EQ(TCounted::Log.Destroys, 1);
        if (c.aliveAfterFirst) {
            EXPECT_EQ(first->Counter(), 1);
            first->Release();
            EXPECT_EQ(TSingletonObject::HasInstance<TCounted>(), c.aliveAfterSecond);
            EXPECT_EQ(TCounted::Log.Destroys, 2);
        }
        if (c.aliveAfterSecond) {
            // faNone: the counter runs below zero and the same object lives on.
            first->Release();
            // faNone: three releases from a count of 2 give 2-1-1-1 = -1.
            EXPECT_EQ(first->Counter(), -1);
            EXPECT_EQ(TSingletonObject::Create<TCounted>(), first);
            EXPECT_EQ(first->Payload, 42);
            EXPECT_EQ(TCounted::Log.Dones, 0);
        } else {
            EXPECT_EQ(TCounted::Log.Dones, 1);
            // A fresh instance: InitSingleton runs again, the counter starts over.
            TCounted* fresh = TSingletonObject::Create<TCounted>();
            EXPECT_EQ(TCounted::Log.Inits, 2);
            EXPECT_EQ(fresh->Counter(), 1);
            // The fresh object takes TCounted's default action, faCounter, not the action of the
            // instance it replaces.
            EXPECT_EQ(fresh->FreeAction(), faCounter);
        }
    }
}

TEST_F(SingletonObjectTest, GetInstanceRespectsFixedActionAndExistingInstance)
{
    // A fixed action wins over the requested faFree.
    TFixedNone* fixed = TSingletonObject::GetInstance<TFixedNone>(faFree);
    EXPECT_EQ(fixed->FreeAction(), faNone);
    EXPECT_EQ(fixed->Counter(), 1);

    TCounted* counted = TSingletonObject::Create<TCounted>();
    // When an instance already exists, GetInstance returns it unchanged: its Counter stays 1 and
    // the faFree argument is ignored.
    EXPECT_EQ(TSingletonObject::GetInstance<TCounted>(faFree), counted);
    EXPECT_EQ(counted->Counter(), 1);
    EXPECT_EQ(counted->FreeAction(), faCounter);
}

TEST_F(SingletonObjectTest, DerivedClassHasItsOwnInstance)
{
    TCounted* parent = TSingletonObject::Create<TCounted>();
    TDerivedCounted* child = TSingletonObject::Create<TDerivedCounted>();
    // The cast brings both pointers to one type so they can be compared.
    EXPECT_NE(static_cast<TCounted*>(child), parent);
    EXPECT_EQ(TCounted::Log.Inits, 2);
    TSingletonObjectList& list = SingletonObjectList();
    const int parentIndex = list.GetInstanceIndex<TCounted>();
    const int childIndex = list.GetInstanceIndex<TDerivedCounted>();
    ASSERT_GE(parentIndex, 0);
    ASSERT_GE(childIndex, 0);
    EXPECT_EQ(list.Object(parentIndex), parent);
    EXPECT_EQ(list.Object(childIndex), child);
    // Names compare without regard to case, and the list stays sorted that way.
    EXPECT_EQ(list.IndexOf(parent->ClassName().toUpper()), parentIndex);
    // A strict less-than between neighbours also proves that no name appears twice.
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_LT(QString::compare(list.Name(i - 1), list.Name(i), Qt::CaseInsensitive), 0);

    child->Release();
    EXPECT_FALSE(TSingletonObject::HasInstance<TDerivedCounted>());
    EXPECT_TRUE(TSingletonObject::HasInstance<TCounted>());
    // Releasing the child leaves the parent's own counter untouched.
    EXPECT_EQ(parent->Counter(), 1);
}

TEST_F(SingletonObjectTest, RegistryFreesUnconditionallyAndSwallowsErrors)
{
    TSingletonObjectList& list = SingletonObjectList();
    TFixedNone* fixed = TSingletonObject::Create<TFixedNone>();
    TSingletonObject::Create<TFixedNone>();
    const int count = list.Count();
    // Indices -1 and Count are both outside the list; the test expects neither call to remove an
    // entry or run OnDestroy.
    list.FreeSingleton(-1);
    list.FreeSingleton(count);
    EXPECT_EQ(list.Count(), count);
    EXPECT_EQ(TFixedNone::Destroys, 0);

    // Outside the registry a failing destructor body reaches the caller; the object survives.
    TFixedNone::FailOnDestroy = true;
    // Release lets the exception reach the caller.
    EXPECT_THROW(fixed->Release(), std::runtime_error);
    EXPECT_TRUE(TSingletonObject::HasInstance<TFixedNone>());
    // Inside FreeSingleton it is swallowed; the entry stays and the mode is restored.
    TSingletonObject::ReleaseInstance<TFixedNone>();
    EXPECT_TRUE(TSingletonObject::HasInstance<TFixedNone>());
    EXPECT_FALSE(list.FreeingSingletons());

    TFixedNone::FailOnDestroy = false;
    TSingletonObject::ReleaseInstance<TFixedNone>();
    EXPECT_FALSE(TSingletonObject::HasInstance<TFixedNone>());
    // Three calls: the failed Release, the failed registry free and this successful one.
    EXPECT_EQ(TFixedNone::Destroys, 3);
    EXPECT_EQ(list.Count(), count - 1);
}

TEST_F(SingletonObjectTest, AfterFreeSingletonsEveryReleaseDestroys)
{
    TSingletonObject::Create<TCounted>();
    TSingletonObject::Create<TFixedNone>();
    TSingletonObjectList& list = SingletonObjectList();
    // FreeSingletons empties the list and leaves the registry in shutdown mode; TCounted's
    // DoneSingleton runs once.
    list.FreeSingletons();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.FreeingSingletons());
    EXPECT_EQ(TCounted::Log.Dones, 1);

    TFixedNone* fixed = TSingletonObject::Create<TFixedNone>();
    TSingletonObject::Create<TFixedNone>();
    fixed->Release(); // faNone and a second user, yet shutdown mode destroys it
    EXPECT_FALSE(TSingletonObject::HasInstance<TFixedNone>());
    // Reset does not clear shutdown mode, so it is switched off here; otherwise later tests would
    // see every release destroy.
    list.SetFreeingSingletons(false);
}

TEST_F(SingletonObjectTest, ConcurrentCreatesShareOneInstance)
{
    TCounted::InitDelayMs = 20;
    std::atomic<int> ready{0};
    TCounted* seen[8] = {};
    std::vector<std::thread> threads;
    threads.reserve(std::size(seen));
    for (TCounted*& slot : seen)
        threads.emplace_back([&ready, &slot] {
            ++ready;
            // Each thread spins until all 8 are running, so their Create calls start together and
            // overlap InitSingleton's 20 ms delay.
            while (ready < 8) {}
            slot = TSingletonObject::Create<TCounted>();
        });
    for (auto& t : threads)
        t.join();
    // One InitSingleton across 8 threads and one pointer for all of them.
    EXPECT_EQ(TCounted::Log.Inits, 1);
    for (TCounted* object : seen)
        EXPECT_EQ(object, seen[0]);
}
