#pragma once

class QApplication;

namespace Velmora {

// What main does first, while the process has one thread: every device keeps
// a few connections open (256 devices about a thousand sockets), more than
// the usual soft limit of 1024 open files, so the soft limit is raised to the
// hard one; and the process's table of descriptors is grown at once to what
// that many connections need (up to 8192). The kernel grows the table by
// doubling it, and in a process with more than one thread every growth waits
// for all processors to pass a quiescent point: 10 ms and more on the GUI
// thread each time it opens its 257th, 513th, 1025th... socket. Failures
// only leave things as they were.
void PrepareProcess();

// Identity of the application object: version, organisation, domain, name.
void ApplyApplicationIdentity(QApplication* application);

// Everything main does between creating the application object and building
// the main window: identity, the network layer's once-per-process set-up
// started on a thread of its own, the time zone read once (TZ, when it is not
// set), Qt's OpenGL integration left unloaded on X11 (QT_XCB_GL_INTEGRATION,
// when it is not set), the native-siblings attribute, the meta-types and the
// style properties.
void PrepareApplication(QApplication* application);

// What follows the main window's show(): the events the show posted are
// delivered before the event loop paints the window; 3 s later, when the
// start-up's own work is over, the video libraries start loading on a thread
// of their own, so that the first stream does not wait for them. (Loading
// them while the window fills in holds the loader's lock the GUI thread
// needs: 70-100 ms blocks. A stream started earlier loads them on its own
// worker.)
void AfterMainWindowShown();

} // namespace Velmora
