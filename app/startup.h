#pragma once

class QApplication;

namespace Velmora {

// Identity of the application object: version, organisation, domain, name.
void ApplyApplicationIdentity(QApplication* application);

// Everything main does between creating the application object and building
// the main window: identity, the time zone read once (TZ, when it is not
// set), the native-siblings attribute, the meta-types and the style
// properties.
void PrepareApplication(QApplication* application);

} // namespace Velmora
