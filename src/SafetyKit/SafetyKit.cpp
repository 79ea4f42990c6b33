// Removal safety: protected paths, the removal gate, link-safe operations, the item cleaner.
