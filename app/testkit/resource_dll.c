/* TavelinkDLL.dll is used only for its resources; it carries no code. */
int TavelinkResourceLibrary;
