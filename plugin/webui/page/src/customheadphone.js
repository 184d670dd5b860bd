// Custom headphone dialog: edit, add and save a profile of ten bands.
