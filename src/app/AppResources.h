#pragma once

// The application's compiled-in resources (icons, licence notices) live in a static library, so
// they are registered by hand before first use. Safe to call any number of times.
namespace AppResources {
void Init();
}
