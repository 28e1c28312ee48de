#pragma once

#include <string>

#include "volume/FatScannerCore.h"

// The line that names what a refused open found missing: the area, its sectors, and
// whether it lies past the end of the image or device; "" when the open noted none.
std::string MissingAreaText(const FatScannerCore& scanner);
