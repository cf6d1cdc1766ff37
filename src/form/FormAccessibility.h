#pragma once

// What assistive technology sees of the form and the editor pages: their painted section headers as
// headings among the controls, and each choice list under the name of its row. (On Linux, Qt names
// a drop-down list after its current item and leaves the label to a label widget, which the
// painted labels do not have.) Installed once by the first FormLayout; costs nothing until an
// accessibility client asks.
namespace FormAccessibility {

void Install();

}  // namespace FormAccessibility
