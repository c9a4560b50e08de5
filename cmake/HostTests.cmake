# The host-level tests load the built bundle through the VST3 SDK.
