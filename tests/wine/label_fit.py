"""The one rule both the settings sheet's pages and the installer's wizard
are held to: every visible control lies inside its parent's client area,
and every text fits its control, drawn in the control's own font in the
process that owns it (a static's wrapped at its width, a button's on one
line beside its box or inside its frame, a one-line field's inside its
margins). A control is (id, x, y, width, height, class, needed width,
needed height, ...)."""


def outside(ctrls, width, height):
    """The controls not wholly inside a client area of width x height."""
    return [c for c in ctrls if c[1] < 0 or c[2] < 0 or c[1] + c[3] > width or c[2] + c[4] > height]


def cut(ctrls):
    """The controls whose text needs more room than they have."""
    return [c for c in ctrls if c[6] > c[3] or c[7] > c[4]]
