// The numbered handset actions.
#pragma once

namespace tl {

enum ActionNumber : int {
  ACT_NONE = 0,
  ACT_DIAL = 1,
  ACT_DIAL_TYPED = 2,
  ACT_ANSWER = 3,
  ACT_HANGUP = 4,
  ACT_REFUSE = 5,
  ACT_HOLD = 6,
  // Shares its handler with ACT_ANSWER, since both set the selected call's status to inprogress.
  ACT_RESUME = 7,
  ACT_RELOAD = 8,
  ACT_PICK_DIALED = 9,
  ACT_PICK_MISSED = 10,
  ACT_CONTACT_UP = 11,
  ACT_CONTACT_DOWN = 12,
  ACT_LETTER = 13,
  ACT_CLEAR = 14,
  ACT_DIGIT = 15,
  ACT_DELETE = 16,
  ACT_CONFERENCE = 17,
  ACT_DTMF = 18,
  ACT_CALL_FOCUSED = 20,
  ACT_HOLD_BOTH = 21,
  ACT_RESUME_BOTH = 22,
  ACT_HANGUP_BOTH = 23,
  ACT_OPEN_CONTACTS = 24,
  ACT_DISMISS = 25,
  ACT_SKYPE_NO = 26,
  ACT_SKYPE_LETTER = 27,
  ACT_SKYPE_UP = 28,
  ACT_SKYPE_DOWN = 29,
  ACT_BROWSE_CONTACTS = 30,
  ACT_PICK_RECEIVED = 31,
};

// Hold StateLock: the handlers change Model and build commands in one shared buffer. The handler
// runs before this returns, including any sleeps. A number without a table row does nothing.
void RunAction(ActionNumber n);

}  // namespace tl
