#include "platform/BrowserEnvironment.h"

namespace alc::platform
{

void applyBrowserProcessEnvironment() {}

} // namespace alc::platform
