// The idle screen's check box "In Explorer's Send to menu": a shortcut FerryLink.lnk in the user's
// SendTo folder that runs this executable with --add, so that files sent from Explorer join the
// window already open. Nothing is written anywhere else, and no administrator rights are needed.
// Main thread.
#pragma once

struct SendToBox {
  bool shown;   // the user's SendTo folder is known: the box is drawn
  bool listed;  // FerryLink.lnk is there and runs this executable with --add
  bool failed;  // the last change could not be made: said in a line under the box
};

// Reads the SendTo folder into `box`, so that the box shows what is there; failed is cleared.
// Defined by the Windows window (ui/send_to_win.cpp).
void send_to_read(SendToBox* box);
// Ticked (`listed`): writes FerryLink.lnk, replacing one that runs something else. Unticked:
// deletes it, but only when it runs this executable. Then reads the folder again; `failed` tells
// whether the folder is now as asked. Declared for the screens and defined by the Windows window
// (tests give their own).
void send_to_change(SendToBox* box, bool listed);
