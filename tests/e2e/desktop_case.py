"""The test case of every end-to-end test that runs on a desktop: it starts and stops the
desktop, whichever kind (X11, sway), so that no test starts one it might fail to stop."""

import unittest


class DesktopTestCase(unittest.TestCase):
    """DESKTOP makes a desktop, a context manager, from the options a test passes to
    start_desktop. With SHARED_DESKTOP the class's tests share one, `desktop`, started before the
    first test and stopped after tearDownClass, also when setUpClass fails half-way. Otherwise each
    test starts its own with start_desktop."""

    DESKTOP = None
    SHARED_DESKTOP = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.SHARED_DESKTOP:
            cls.desktop = cls.enterClassContext(cls.DESKTOP())

    def start_desktop(self, **options):
        """A desktop for this test alone, stopped after the cleanups added later."""
        return self.enterContext(self.DESKTOP(**options))
