// The extension's entry: two load-time initialisers that the loader runs in this order.

// State: the stacks list, the indicator style and the icon-layout registration.
__attribute__((constructor(101))) static void loadState() {}

// The method table.
__attribute__((constructor(102))) static void installMethods() {}
