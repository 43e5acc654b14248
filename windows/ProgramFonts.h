#pragma once
// The faces the windows were laid out for (Tahoma, Arial, Verdana, Courier New) and what stands in
// for them where they are missing: set once after the application object is made, by the program
// and by the tests, so both measure the same text.

void InstallProgramFonts();
