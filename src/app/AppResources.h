#pragma once

class QIcon;

// The application's compiled-in resources (icons, licence notices) live in a static library, so
// they are registered by hand before first use. Safe to call any number of times.
namespace AppResources {
void Init();

// The application icon in its large and small size. Its images are read and decoded only when
// something first draws the icon or asks for a pixmap of it; making the icon costs nothing.
QIcon ApplicationIcon();
}  // namespace AppResources
