// Drop-down lists that screen readers name by their labels.
#pragma once

namespace tessary {

// From now on, a read-only drop-down list is named for screen readers by its accessible name
// where one is set (else by its current entry), and its current entry is its value. The toolkit's
// own interface names such a list by its current entry on Linux ("utf-8-sig"), leaving the label to
// a relation that not every reader follows. Call once the application exists; later calls do
// nothing.
void name_choices_by_their_labels();

}  // namespace tessary
