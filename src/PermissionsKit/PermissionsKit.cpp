// Checks of the permissions the app needs.
