"""The lines the program writes on its way to a shown overlay, for the tests that compare logs."""


def answered(granted):
    """Camera access asked for and answered."""
    word = "true" if granted else "false"
    return ["D4 starting camera flow", "C1 calling requestAccess",
            "RA requestAccess callback granted=" + word, "RA-main granted=" + word]


def built(camera_name):
    """The capture pipeline built and shown, up to the sync of the busy flag's first report."""
    return [
        "B1 device=" + camera_name,
        "B3 session ok",
        "B4 window made",
        "B5 kvo armed",
        "S0 sync on=true ready=true busy=false",
        "S1 sync done",
        "B6 camera flow complete",
        "KVO busy=false",
        "S0 sync on=true ready=true busy=false",
        "S1 sync done",
    ]


def launch_log(camera_name):
    """A launch with camera access already granted."""
    return ["D4 starting camera flow", "C0a authorized -> buildCamera"] + built(camera_name)
