// Replaced by the updater window.
