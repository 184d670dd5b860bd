// AutoEQ import: reads a ParametricEQ text file into the custom headphone dialog.
