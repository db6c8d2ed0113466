from ._stereopair import ActionError, Session, __doc__, __version__

__all__ = ["ActionError", "Session"]
