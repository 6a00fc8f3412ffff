#pragma once
// Network faults at chosen moments of a run that reaches its database through
// the relay.

#include "AppTestSupport.h"
#include "DelayRelay.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using TFault = TDelayRelay::TFault;

inline const char* FaultName(TFault f) {
    return f == TFault::Cut ? "cut" : f == TFault::Freeze ? "freeze" : "silence";
}

inline void Strike(TDelayRelay& relay, TFault fault, std::chrono::milliseconds freeze) {
    switch (fault) {
    case TFault::Cut:
        relay.Cut();
        break;
    case TFault::Freeze:
        relay.Freeze(freeze);
        break;
    case TFault::Silence:
        relay.Silence();
        break;
    }
}

// Runs an action as soon as the server shows a statement of another connection
// (the run's) whose text contains a given fragment; the action runs once.
// Optionally holds the identifier counters meanwhile, so that the run's first
// allocation keeps retrying until the action has run.
class WhenServerShows {
public:
    WhenServerShows(const ServerDatabase& db, std::string fragment,
                    std::function<void(WhenServerShows&)> action, bool holdCounters = false)
        : FPeer(db.Connect()) {
        if (holdCounters) {
            FPeer->Tr.StartTransaction();
            TKolvarIBSQL::ExecSQLCmd(&FPeer->Db, &FPeer->Tr,
                                     "UPDATE REFRESHTABLE SET LASTUSEDID=LASTUSEDID WHERE "
                                     "TABLENAME IN ('ARTIKEL', 'INKOOP', 'ADRESBOEK')");
        }
        FThread = std::thread([this, fragment, action] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
            const std::string sql = "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID "
                                    "<> CURRENT_CONNECTION AND MON$SQL_TEXT CONTAINING '" +
                                    fragment + "'";
            while (!FStop && std::chrono::steady_clock::now() < end) {
                if (FPeer->One(sql) != "0") {
                    action(*this);
                    Done = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ReleaseCounters();
        });
    }
    ~WhenServerShows() {
        FStop = true;
        FThread.join();
    }
    // On the watching thread only (from the action).
    void ReleaseCounters() {
        if (FPeer->Tr.InTransaction())
            FPeer->Tr.Rollback();
    }
    std::atomic<bool> Done{false};

private:
    std::unique_ptr<TestInstallation::Peer> FPeer;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// The fault while the run draws identifiers: its first allocation waits for
// the counters, and meets the fault then. A freeze comes as the counters are let
// go, so the allocation goes through once the network goes on.
inline std::unique_ptr<WhenServerShows> WhileIdentifiersAreDrawn(const ServerDatabase& db,
                                                                 TDelayRelay& relay, TFault fault,
                                                                 std::chrono::milliseconds freeze) {
    return std::make_unique<WhenServerShows>(
        db, "RETURNING LASTUSEDID",
        [&relay, fault, freeze](WhenServerShows& w) {
            if (fault == TFault::Freeze)
                w.ReleaseCounters();
            Strike(relay, fault, freeze);
        },
        true);
}
