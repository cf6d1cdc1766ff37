#pragma once

#include <functional>

// The one operation by which the form and the structured-entry editor report an edit. The main
// window registers what it does (set unsavedChanges, disable Cart, enable Save/Cart); while no main
// window exists, an edit reports to nobody.
void MarkModified();
void SetMarkModifiedHandler(std::function<void()> handler);
