// The SIP bridge's brain: it plays Skype's API towards Tavelink and drives
// baresip through ctrl_tcp, without any window or socket.
//
// The Windows shell (bridge_win.cpp) hands it the attached client's command
// lines, baresip's bytes, the connection's comings and goings, the keys
// typed into the contacts window and the clock; the brain answers through
// a BridgeSink.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "bridge/netstring.h"
#include "bridge/account.h"
#include "bridge/settings.h"
#include "bridge/sip_state.h"

namespace bridge {

struct BaresipMessage;

class BridgeSink {
 public:
  virtual ~BridgeSink() = default;
  virtual void ToClient(const std::string& line) = 0;   // a line to Tavelink
  virtual void ToBaresip(const std::string& frame) = 0;  // a netstring to baresip
  virtual void ShowContacts() = 0;                       // the contacts window to the front
  virtual void ContactsChanged() = 0;                    // the list or its selection changed
  virtual void Trace(const std::string& line) = 0;
};

struct BridgeContact {
  std::string handle, uri, name, status;  // status: Skype's ONLINESTATUS word
  std::string shown() const { return name.empty() ? handle : name; }
};

struct BridgeCall {
  int number = 0;
  std::string baresipId, uri, handle, name;
  bool incoming = false;
  bool established = false;
  bool endedHere = false;
  bool ended = false;
  bool muted = false;  // baresip's mute state of this call
  bool encrypted = false;  // baresip reported its audio secure (SRTP)
  std::string suite;       // with this suite
  bool insecure = false;   // answered and not secure in time: hung up here
  std::string status;  // the last STATUS word sent
  std::uint64_t establishedAtMs = 0, endedAtMs = 0;
};

class Bridge {
 public:
  Bridge(Settings settings, BridgeSink* sink);

  // A command from the attached client; the WM_COPYDATA result (1: taken).
  long OnCommand(const std::string& text, std::uint64_t nowMs);

  void OnConnected(std::uint64_t nowMs);
  void OnDisconnected(const std::string& why, std::uint64_t nowMs);
  // baresip's bytes; false when the stream is broken (the caller drops the
  // connection and connects again).
  bool OnBytes(const char* data, std::size_t size, std::uint64_t nowMs);
  // Presence polling, and the state while baresip stays out of reach.
  void OnTick(std::uint64_t nowMs);

  // A client has just attached: it learns the state at once, as Skype
  // pushes its status on attach (CONNSTATUS, USERSTATUS, then SIPSTATE),
  // then the privacy of each encrypted call in progress (SIPCALL).
  void OnAttached();
  // Settings read again (the INI changed); the account's password, taken
  // from its protected form by the shell, is in settings.account.password.
  void OnSettings(Settings settings, std::uint64_t nowMs);
  // The baresip the bridge starts was started (again), and a line of its output.
  void OnBaresipStarted();
  void OnBaresipOutput(const std::string& line);
  // The baresip the bridge starts could not be started, or ended after
  // `ranMs` (exitCode as it gave it).
  void OnBaresipNotStarted(const std::string& fileName);
  void OnBaresipExited(const std::string& fileName, std::uint64_t ranMs);

  const SipState& sipState() const { return sip_; }

  // The contacts window: a character typed into it (incremental search by
  // the shown name), or a step up (-1) or down (+1).
  void OnTyped(char c, std::uint64_t nowMs);
  void OnStep(int delta);

  bool online() const { return online_; }
  const std::vector<BridgeContact>& contacts() const { return contacts_; }
  int selected() const { return selected_; }
  const std::vector<BridgeCall>& calls() const { return calls_; }

 private:
  enum class Purpose { kAccount, kContacts, kDial, kAccept, kHangup, kHold, kResume, kMute, kDtmf, kDevice, kFind };
  struct Pending {
    Purpose purpose;
    int call = 0;
  };

  void Reply(const std::string& line) { sink_->ToClient(line); }
  void Send(const std::string& command, const std::string& params, Purpose purpose, int call = 0);
  void HandleMessage(const BaresipMessage& m, std::uint64_t nowMs);
  void HandleResponse(const BaresipMessage& m, std::uint64_t nowMs);
  void HandleEvent(const BaresipMessage& m, std::uint64_t nowMs);
  void TakeContacts(const std::string& data);
  void MediaEncrypted(const BaresipMessage& m);
  void HangUpInsecure(std::uint64_t nowMs);
  static std::string MediaLine(const BridgeCall& call);  // SIPCALL n MEDIA ENCRYPTED suite
  void HandleRegistration(const BaresipMessage& m);
  void SetSipState(const SipState& state);
  void Publish();
  void UpdateOnline();
  void BeginAccount(const std::string& previousAor);
  void NextAccountStep();
  std::string Secret() const { return settings_.account.password; }
  void HandleGet(const std::vector<std::string>& w, std::uint64_t nowMs);
  void HandleSet(const std::vector<std::string>& w, const std::string& text, std::uint64_t nowMs);
  void HandleSetCall(const std::vector<std::string>& w, std::uint64_t nowMs);
  void PlaceCall(const std::string& target);
  void Button(bool pressed, const std::string& key);
  void Focus(int index);
  void Status(BridgeCall* call, const std::string& word);
  void End(BridgeCall* call, const std::vector<std::string>& words, std::uint64_t nowMs);
  void ApplyMute(BridgeCall* call);
  void SendToCall(BridgeCall* call, const std::string& command, const std::string& params, Purpose purpose);
  std::string CallFrame(const std::string& command, const std::string& params, Purpose purpose, int call);
  BridgeCall* Find(int number);
  BridgeCall* FindByBaresipId(const std::string& id);
  BridgeCall* NewCall(bool incoming, const std::string& uri, const std::string& name);
  BridgeContact* FindContact(const std::string& handle);
  std::string HandleFor(const std::string& uri);
  std::string UriFor(const std::string& handle);
  std::string NameFor(const std::string& uri);

  Settings settings_;
  BridgeSink* sink_;
  NetstringReader reader_;
  bool connected_ = false, online_ = false;
  bool contactsIn_ = false;  // baresip's contact list came on this connection
  SipState sip_;   // as last sent
  SipState base_;  // from the connection, the account and the start
  bool noSound_ = false;  // the started baresip has no sound device
  SipState certRefusal_;  // CERT from baresip's output, until a registration succeeds
  AccountSetup setup_;
  std::uint64_t firstTickMs_ = 0, lostAtMs_ = 0;
  std::vector<BridgeContact> contacts_;
  std::vector<BridgeCall> calls_;  // live calls, then the last ended ones
  std::map<std::string, Pending> pending_;
  std::map<std::string, std::string> aliases_;  // handle (lower case) -> URI, for URIs without a handle of their own
  int nextToken_ = 1, nextCall_ = 1, nextAlias_ = 1, nextMessage_ = 1;
  bool mute_ = false;  // what the user asked for
  std::uint64_t nextPollMs_ = 0;
  bool contactsAsked_ = false;
  int selected_ = -1;
  std::string typed_;
  std::uint64_t typedAtMs_ = 0;
};

}  // namespace bridge
