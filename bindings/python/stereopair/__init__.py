from ._stereopair import ActionError, Session, __doc__, __version__, arcmin_for_pixels, pixels_for_arcmin

__all__ = ["ActionError", "Session", "arcmin_for_pixels", "pixels_for_arcmin"]
