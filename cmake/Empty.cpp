// The source of the object library that carries the test programs' precompiled headers.
