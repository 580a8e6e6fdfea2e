#include "engine/CheckSession.h"

#include "engine/ClsPing.h"
#include "model/Globals.h"
#include "alarms/HostClosing.h"

#include <algorithm>

CheckSession::Check::Check(CheckSession& session, ClsPing& windowProbe)
    : session_(session),
      probe_(&windowProbe),
      generation_(gPingDatas.Generation()),
      outerSilentMail_(session.silentMail_) {
    // A check further out may be anywhere in its computer's turn, with the prober's
    // time-out set for that computer: never share it.
    if (session_.Running()) {
        own_ = std::make_unique<ClsPing>();
        probe_ = own_.get();
    }
    probe_->SetStopCondition(StopCondition());
    session_.silentMail_ = &silentMail_;
    ++session_.depth_;
}

void CheckSession::EndWaits() {
    if (Running()) ending_ = true;
    // A plug-in whose settings window is up may be in a test check of its own.
    if (!Running() && pluginsInUse_.empty()) return;
    pluginsTold_ = true;
    plugin::SetHostClosing(true);
}

void CheckSession::ReleasePlugins() {
    if (!pluginsTold_ || depth_ > 0 || !pluginsInUse_.empty()) return;
    pluginsTold_ = false;
    plugin::SetHostClosing(false);
}

CheckSession::Check::~Check() {
    probe_->SetStopCondition({});
    // Checks end in the reverse order they began: the one further out is innermost again.
    session_.silentMail_ = outerSilentMail_;
    if (--session_.depth_ == 0) session_.ending_ = false;
    session_.ReleasePlugins();
}

bool CheckSession::Check::ListUnchanged() const { return gPingDatas.Generation() == generation_; }

void CheckSession::Check::TakeList() { generation_ = gPingDatas.Generation(); }

CheckSession::PluginUse::PluginUse(CheckSession& session, const QObject* object)
    : session_(session), object_(object) {
    auto& inUse = session_.pluginsInUse_;
    if (std::find(inUse.begin(), inUse.end(), object) != inUse.end()) return;
    inUse.push_back(object);
    acquired_ = true;
}

CheckSession::PluginUse::~PluginUse() {
    if (!acquired_) return;
    auto& inUse = session_.pluginsInUse_;
    inUse.erase(std::find(inUse.begin(), inUse.end(), object_));
    session_.ReleasePlugins();
}
