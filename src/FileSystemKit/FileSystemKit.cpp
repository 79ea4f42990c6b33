// Reading the disk: bulk folder reading, sizes, file facts, volumes, the walker.
