#pragma once

class QAbstractButton;
class QWidget;

namespace orlentis {

// Return in a field of a section that has its own action (Connect, Scan) is that action, not the
// page's Save: a person who typed an address and a password and pressed Return means to connect,
// and a camera added before that has no stream. A filter (`action` none) applies as it is typed,
// so Return in it does nothing more. Main thread only.
namespace SectionKeys {

// Return and Enter in a single-line field, spin box or editable picker inside `section` (or
// `section` itself) press `action` while it shows and is on, and do nothing while it is off. While
// `action` is hidden (the section does not offer it for the page's kind) the key goes on to the
// page. The innermost section answers. Installed once per section; a second call replaces it.
void install(QWidget& section, QAbstractButton* action);

} // namespace SectionKeys

} // namespace orlentis
