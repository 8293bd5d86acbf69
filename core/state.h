// Process-wide state, grouped per subsystem.
//
// The program keeps its shared state in plain process-wide variables, as the
// handset and Skype sides need one picture of the world that three threads
// update under `StateLock`. Each subsystem groups its variables in one struct
// with one global instance (App, Api, Model, Ui, Handset, Display, Audio,
// Keys), so that the names read as they do in the design (`Model.ContactCount`,
// `Ui.UiState`) and a test can start from fresh state with ResetState.
//
// Items that one thread writes and another reads without the lock are
// std::atomic; everything else is only touched with `StateLock` held.
#pragma once

#include <new>

namespace tl {

// Returns `s` to its initial values (those of its default member initialisers).
template <class T>
inline void ResetState(T& s) {
  s.~T();
  new (&s) T();
}

}  // namespace tl
