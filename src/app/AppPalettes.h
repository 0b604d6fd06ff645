#pragma once

#include <QPalette>

// The application's two looks under the Fusion style. Every role of every colour group is set,
// so nothing is left for a platform theme to fill in.
namespace AppPalettes {

QPalette light();
QPalette dark();

// The application's style (Fusion, see AppStyle) with the given look for the whole application.
void apply(bool dark);

} // namespace AppPalettes
