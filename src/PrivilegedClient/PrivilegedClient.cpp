// The app's side of the administrator channel.
