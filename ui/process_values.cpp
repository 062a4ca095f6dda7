#include "ui/process_values.h"

namespace zelk {

float uiScale = 1.0f;
std::wstring uiFontFamily = L"Segoe UI";
std::wstring recordingsFolder;

}  // namespace zelk
