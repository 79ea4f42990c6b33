// Secure downloads over HTTPS.
