// Response chart: the correction curve over the headphone's picture.
