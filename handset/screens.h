// The screen renderer: composes the whole LCD picture of one UiState and
// submits it as an image. Called only by the UI loop with StateLock held.
#pragma once

#include <string>

#include "ui/ui_state.h"

namespace tl {

void RenderScreen(UiStateValue state);
// "  %d/%m/%y " and the weekday name in the current language.
std::u16string DateLine();
// Writes the label of a status or error word into dst (32 units); leaves dst
// unchanged for a word it does not know.
void StatusLabel(const char16_t* word, char16_t* dst, std::size_t capacity);
void UpdateMarquee(int state, const char16_t* text);

// A localised string: id + 100 * LanguageIndex.
std::u16string LoadText(unsigned baseId);

}  // namespace tl
